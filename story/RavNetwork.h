#pragma once
// The Rete network: element tables, adaptors, fact data bases and nodes.
// Nodes, adaptors and data bases are owned by their tables and refer to one
// another by id; facts enter only through the entry nodes, and everything
// downstream (joins, tests, rule firings and the actions they run) happens
// inside that call, depth first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "RavEngine.h"
#include "RavPool.h"
#include "RavValueIndex.h"
#include "RavTableRef.h"
#include "RavTuples.h"
#include "RavValue.h"

class CRavActionList;
class CRavFunctionDef;
class CRavFunctionSignature;
class CRavParameterList;
class CRavSmartBuf;
class CRavSuccessorIndex;
class CRavTypeList;

// ---------------------------------------------------------------------------
// Element tables

class CRavElementTable {
 public:
  virtual ~CRavElementTable() = default;
};

// Element n (id n) at index n - 1; slots may be empty after loading.
template <class T>
class CRavElementTableOf : public CRavElementTable {
 public:
  // Ids beyond this are refused when placing loaded elements: a damaged id
  // must not make the table allocate without bound.
  static constexpr std::uint32_t kMaxId = 1u << 22;

  CRavElementTableOf() = default;
  ~CRavElementTableOf() override { Clear(); }
  CRavElementTableOf(const CRavElementTableOf&) = delete;
  CRavElementTableOf& operator=(const CRavElementTableOf&) = delete;

  CRavTableRef Add(T* element) {
    elements_.push_back(element);
    ++lastId_;
    element->id = lastId_;
    element->table = this;
    return {lastId_, this};
  }

  // Places a loaded element under its id; an occupied slot (or an id that
  // cannot be an element's) drops it and answers the null reference.
  CRavTableRef Place(std::uint32_t id, T* element) {
    if (id == 0 || id > kMaxId || (id <= lastId_ && elements_[id - 1] != nullptr)) {
      delete element;
      return {0, this};
    }
    while (lastId_ < id - 1) {
      elements_.push_back(nullptr);
      ++lastId_;
    }
    element->table = this;
    element->id = id;
    if (id <= lastId_) {
      elements_[id - 1] = element;
    } else {
      elements_.push_back(element);
      ++lastId_;
    }
    return {id, this};
  }

  T* Get(std::uint32_t id) const { return id == 0 || id > lastId_ ? nullptr : elements_[id - 1]; }
  T* Get(const CRavTableRef& ref) const { return Get(ref.id); }

  void Clear() {
    // Detached first, so that nothing destroyed here can find a half-destroyed
    // sibling.
    std::vector<T*> doomed;
    doomed.swap(elements_);
    lastId_ = 0;
    for (T* e : doomed) delete e;
  }

  std::uint32_t LastId() const { return lastId_; }

 protected:
  std::uint32_t lastId_ = 0;
  std::vector<T*> elements_;
};

// ---------------------------------------------------------------------------
// Adaptors

// Translates between facts (values in column order) and tokens (variable
// bindings) for one place in the network.
class CRavAdaptor {
 public:
  static constexpr std::uint8_t kNoVariable = 255;

  CRavAdaptor() = default;
  virtual ~CRavAdaptor() = default;

  // The token of a fact, or false when the fact does not fit (a constant
  // column differs, or a repeated variable carries unequal values).
  bool FactToToken(const CRavTuple& fact, CRavBindingTuple& token) const;
  // The select description of a token: its bindings of this adaptor's
  // variables, then the constants.
  CRavColumnConstants TokenToColumns(const CRavBindingTuple& token) const;
  // Writes the token and the constants into an existing row.
  void TokenToFact(const CRavBindingTuple& token, CRavTuple& row) const;
  // Checks a host query's answer and binds the token's unbound variables.
  bool MatchFact(CRavBindingTuple& token, const CRavParameterList* answer) const;
  // Every variable of the map bound to an undefined value, ascending.
  CRavBindingTuple MakeProbeToken() const;
  // The argument list of a host query.
  CRavParameterList* BuildQueryParameters(const CRavFunctionSignature& signature,
                                          const CRavBindingTuple& token) const;
  static std::set<std::uint8_t> MergeVariables(const CRavAdaptor& a, const CRavAdaptor& b);
  std::set<std::uint8_t> VariableSet() const;
  // Every variable of `other` has a column here; else "variable _%s unground"
  // in ConflictText.
  bool CheckGround(const CRavAdaptor& other) const;
  // The columns that hold a variable, ascending.
  std::vector<std::uint8_t> ProjectedColumns() const;

  bool Save(CRavSmartBuf& buf) const;
  // The record after its id.
  bool LoadBody(CRavSmartBuf& buf);

  std::uint32_t id = 0;
  CRavElementTable* table = nullptr;
  std::map<std::uint8_t, std::uint8_t> variableMap;  // variable -> first column
  std::vector<std::uint8_t> columns;                 // variable per column, 255 none
  CRavColumnConstants constants;                     // ascending columns
};

class CRavAdaptorTable : public CRavElementTableOf<CRavAdaptor> {
 public:
  CRavTableRef CreateFromParameters(const CRavParameterList* parameters);
  CRavTableRef CreateFromVariables(const std::set<std::uint8_t>& variables);
  CRavTableRef Load(CRavSmartBuf& buf);
};

// ---------------------------------------------------------------------------
// Fact data bases

// The strict total order of a column index. INTEGER and REAL are one numeric
// order (INTEGER 3 and REAL 3.0 are equivalent; NaN sorts after every
// number), then STRINGs (case folded), then objects by name; undefined values
// sort first. It never logs: a mixed comparison is an order, not an error.
bool RavKeyEquivalent(const CRavTypedValue& a, const CRavTypedValue& b);
// -1, 0 or 1 in that order.
int RavKeyCompare(const CRavTypedValue& a, const CRavTypedValue& b);

// A hash of the index order's equivalence: equivalent values hash alike.
struct RavKeyHash {
  std::size_t operator()(const CRavTypedValue& v) const;
};
struct RavKeyEqual {
  bool operator()(const CRavTypedValue& a, const CRavTypedValue& b) const {
    // Two integers are equivalent when they are equal; the rest by the order.
    if (a.StoredType() == TypeInteger && b.StoredType() == TypeInteger) return a.AsInteger() == b.AsInteger();
    return RavKeyEquivalent(a, b);
  }
};

class CRavDBase {
 public:
  using RowId = std::uint64_t;

  CRavDBase() = default;
  virtual ~CRavDBase() = default;
  CRavDBase(const CRavDBase&) = delete;
  CRavDBase& operator=(const CRavDBase&) = delete;

  void SetColumns(const CRavTypeList& types);
  bool Insert(const CRavTuple& fact);
  bool Delete(const CRavTuple& fact);
  // Positions of the rows that match every pair, in row order (every row
  // without a description).
  void Select(const CRavColumnConstants* description, std::vector<RowId>& result) const;
  bool Contains(const CRavColumnConstants& description) const;
  void Log() const;
  void WriteFacts(std::FILE* file, const char* prefix, const char* suffix) const;
  bool Save(CRavSmartBuf& buf) const;
  // The record after its id.
  bool LoadBody(CRavSmartBuf& buf);

  const CRavTuple& Row(RowId position) const { return slots_.at(position - firstRow_); }
  std::size_t RowCount() const { return live_; }
  std::uint8_t ColumnCount() const { return columnCount_; }
  std::uint32_t ColumnType(std::size_t i) const { return types_[i]; }
  // Copies of the selected rows, for callers that change facts while they
  // walk them.
  std::vector<CRavTuple> CopyRows(const std::vector<RowId>& positions) const;
  using RowCopies = std::vector<CRavTuple, RavPoolAllocator<CRavTuple>>;
  // Copies of the rows that Select finds, in row order.
  void SelectCopies(const CRavColumnConstants& description, RowCopies& rows) const;

  std::uint32_t id = 0;
  CRavElementTable* table = nullptr;

 private:
  // A column index: per class of equivalent values, a copy of one value and
  // the rows that hold the class, ascending (insertion order).
  using RowList = CRavValueIndex::RowList;
  using Index = CRavValueIndex;
  // The rows whose value in `column` is equivalent to `value`, or null.
  const RowList* Matches(std::uint8_t column, const CRavTypedValue& value) const;
  // Calls found(row) for every row that matches each pair of `pairs` (a
  // description, or the defined values of a row), in row order, until it
  // returns false.
  template <class Pairs, class Found>
  void Match(const Pairs& pairs, Found&& found) const;
  // Empties the row's slot and takes it out of the indexes; positions stay.
  void Remove(RowId position);
  // Drops empty slots: those at the end, and all of them (renumbering the
  // rows) once they outnumber the rows.
  void Tidy();
  // Calls f(position, row) for every row, in insertion order.
  template <class F>
  void ForEachRow(F&& f) const;
  // Numbers the rows 1, 2, ... again, in their order, dropping the empty
  // slots; the indexes follow.
  void Compact();

  // The rows in insertion order: row p in slot p - firstRow_; a removed
  // row leaves an empty tuple (a stored row is never empty) until the rows
  // are renumbered. Positions are only good until the next change.
  std::vector<CRavTuple, RavPoolAllocator<CRavTuple>> slots_;
  RowId firstRow_ = 1;
  std::size_t live_ = 0;
  std::vector<std::uint32_t> types_;
  std::uint8_t columnCount_ = 0;
  std::vector<Index> indexes_;
};

class CRavDBaseTable : public CRavElementTableOf<CRavDBase> {
 public:
  CRavTableRef CreateFromTypes(const CRavTypeList& types);
  CRavTableRef CreateFromParameters(const CRavParameterList* parameters);
  CRavTableRef CreateProjection(const std::vector<std::uint8_t>& columns, const CRavTableRef& parent);
  CRavTableRef Load(CRavSmartBuf& buf);
};

// ---------------------------------------------------------------------------
// Nodes

enum : std::uint8_t {
  NodeDBase = 1,
  NodeEvent = 2,
  NodeTavQuery = 3,
  NodeAnd = 4,
  NodeAndNot = 5,
  NodeRelCondition = 6,
  NodeRule = 7,
};

// A successor link.
class CRavNodeEntryRef {
 public:
  CRavNodeEntryRef() = default;
  CRavNodeEntryRef(std::uint32_t nodeId, std::uint32_t s, std::uint32_t g);
  virtual ~CRavNodeEntryRef() = default;
  CRavNodeEntryRef(const CRavNodeEntryRef&) = default;
  CRavNodeEntryRef& operator=(const CRavNodeEntryRef&) = default;

  virtual bool Save(CRavSmartBuf& buf) const;
  virtual bool Load(CRavSmartBuf& buf);

  CRavTableRef node;
  std::uint32_t side = 0;  // 0 single parent, 1 left, 2 right
  std::uint32_t goal = 0;  // 0 always active
};

class CRavAdaptor;

class CRavReteNode {
 public:
  CRavReteNode() = default;
  virtual ~CRavReteNode() = default;
  CRavReteNode(const CRavReteNode&) = delete;
  CRavReteNode& operator=(const CRavReteNode&) = delete;

  virtual CRavTableRef GetDBase() const { return dbase; }
  virtual CRavTableRef GetOwnDBase() const { return dbase; }
  virtual bool IsRoot() const { return false; }
  // Does the answering node hold for the token? `adaptor` is the one through
  // which the asking node reads this node. May bind the token's variables.
  virtual bool IsValid(CRavBindingTuple& token, const CRavTableRef& adaptor) = 0;
  virtual bool IsEventRoot() const { return false; }
  virtual bool IsLeftmostRootEvent() const { return IsEventRoot(); }
  virtual CRavTableRef GetParent() const { return {}; }
  virtual void AddSuccessor(const CRavNodeEntryRef& link) = 0;
  virtual CRavAdaptor* GetAdaptor(std::uint32_t side) const = 0;
  virtual void InsertFact(const CRavParameterList* fact) { (void)fact; }
  virtual void InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId,
                           CRavElementTable* sourceTable, std::uint32_t side) = 0;
  virtual void DeleteFact(const CRavParameterList* fact) { (void)fact; }
  virtual void DeleteToken(const CRavBindingTuple& token, std::uint32_t sourceId,
                           CRavElementTable* sourceTable, std::uint32_t side) = 0;
  virtual void PropagateInsert(const CRavTuple& fact) { (void)fact; }
  virtual void PropagateDelete(const CRavTuple& fact) { (void)fact; }
  virtual CRavTableRef GetGenerator() const { return {}; }
  virtual CRavNodeEntryRef GetGeneratorEntry() const { return {}; }
  virtual std::uint8_t GetGeneratorDistance() const { return 255; }
  virtual bool Save(CRavSmartBuf& buf) const;
  virtual std::size_t Print(char* buffer, std::size_t size) const;
  virtual std::size_t PrintParents(char* buffer, std::size_t size) const;
  virtual void SetLine(std::int32_t line) { (void)line; }
  virtual std::uint8_t NodeType() const = 0;

  // Reads the node record after its type byte and id.
  virtual bool LoadBody(CRavSmartBuf& buf);

  // The node's data base for the failure traces.
  void LogDataBase() const;
  // A test's trace line: `head` (a format of this node's id), this node's
  // printed form, " for token: ", the token and ".\n".
  void LogTestLine(const char* head, const CRavBindingTuple& token) const;
  // Pushes the rows of this node's data base that match the token down the
  // entry link again; the number of rows selected.
  std::uint32_t GenerateFromAncestor(const CRavBindingTuple& token, const CRavNodeEntryRef& entry);
  // The data base this node owns, or null.
  CRavDBase* OwnDBase() const;

  std::uint32_t id = 0;
  CRavElementTable* table = nullptr;
  CRavFunctionDef* function = nullptr;
  CRavTableRef dbase;

 protected:
  bool SaveBase(CRavSmartBuf& buf) const;
};

// Entry nodes.
class CRavRootNode : public CRavReteNode {
 public:
  bool IsRoot() const override { return true; }
  void AddSuccessor(const CRavNodeEntryRef& link) override { successors.push_back(link); }
  CRavAdaptor* GetAdaptor(std::uint32_t) const override { return nullptr; }
  void InsertFact(const CRavParameterList* fact) override;
  void InsertToken(const CRavBindingTuple&, std::uint32_t, CRavElementTable*, std::uint32_t) override {}
  void DeleteFact(const CRavParameterList* fact) override;
  void DeleteToken(const CRavBindingTuple&, std::uint32_t, CRavElementTable*, std::uint32_t) override {}
  void PropagateInsert(const CRavTuple& fact) override;
  void PropagateDelete(const CRavTuple& fact) override;
  bool Save(CRavSmartBuf& buf) const override;
  bool LoadBody(CRavSmartBuf& buf) override;

  std::vector<CRavNodeEntryRef> successors;

 private:
  void Propagate(const CRavTuple& fact, bool insert);
  // The successors by their constants, built on the first fact after the
  // list changed. An index rebuilt while walks of this node are under way
  // is kept until the outermost walk ends, so that a rebuild cannot pull it
  // from under them (and a walk costs no shared count).
  std::unique_ptr<const CRavSuccessorIndex> index_;
  std::vector<std::unique_ptr<const CRavSuccessorIndex>> retired_;
  std::uint32_t walks_ = 0;
};

class CRavDBaseNode : public CRavRootNode {
 public:
  bool IsValid(CRavBindingTuple& token, const CRavTableRef& adaptor) override;
  std::uint8_t NodeType() const override { return NodeDBase; }
};

class CRavEventNode : public CRavRootNode {
 public:
  bool IsValid(CRavBindingTuple&, const CRavTableRef&) override { return false; }
  bool IsEventRoot() const override { return true; }
  std::uint8_t NodeType() const override { return NodeEvent; }
};

class CRavTavQueryNode : public CRavReteNode {
 public:
  bool IsValid(CRavBindingTuple& token, const CRavTableRef& adaptor) override;
  void AddSuccessor(const CRavNodeEntryRef&) override {}
  CRavAdaptor* GetAdaptor(std::uint32_t) const override { return nullptr; }
  void InsertToken(const CRavBindingTuple&, std::uint32_t, CRavElementTable*, std::uint32_t) override {}
  void DeleteToken(const CRavBindingTuple&, std::uint32_t, CRavElementTable*, std::uint32_t) override {}
  std::uint8_t NodeType() const override { return NodeTavQuery; }
};

// Nodes fed by parents, with one successor.
class CRavInnerNode : public CRavReteNode {
 public:
  void AddSuccessor(const CRavNodeEntryRef& link) override { successor = link; }
  void InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable* sourceTable,
                   std::uint32_t side) override;
  void DeleteToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable* sourceTable,
                   std::uint32_t side) override;
  bool Save(CRavSmartBuf& buf) const override;
  bool LoadBody(CRavSmartBuf& buf) override;

  CRavNodeEntryRef successor;

 protected:
  // Hands the token to the successor, if there is one.
  void PassOn(const CRavBindingTuple& token);
  // The memory row of a token, written through the successor's adaptor.
  bool MemoryRow(const CRavBindingTuple& token, CRavTuple& row) const;
};

class CRavSingleParentNode : public CRavInnerNode {
 public:
  bool IsLeftmostRootEvent() const override;
  CRavTableRef GetParent() const override { return parent; }
  CRavAdaptor* GetAdaptor(std::uint32_t side) const override;
  CRavTableRef GetGenerator() const override { return generator; }
  CRavNodeEntryRef GetGeneratorEntry() const override { return generatorEntry; }
  std::uint8_t GetGeneratorDistance() const override { return generatorDistance; }
  std::size_t PrintParents(char* buffer, std::size_t size) const override;
  bool Save(CRavSmartBuf& buf) const override;
  bool LoadBody(CRavSmartBuf& buf) override;

  // Called once by the factory after the node has its id.
  void LinkIntoNetwork(std::uint32_t goal);

  CRavTableRef parent;
  CRavTableRef adaptor;
  CRavTableRef generator;
  CRavNodeEntryRef generatorEntry;
  std::uint8_t generatorDistance = 0;
};

class CRavJoinNode : public CRavInnerNode {
 public:
  bool IsLeftmostRootEvent() const override;
  CRavAdaptor* GetAdaptor(std::uint32_t side) const override;
  CRavTableRef GetGenerator() const override;
  CRavNodeEntryRef GetGeneratorEntry() const override;
  std::uint8_t GetGeneratorDistance() const override;
  std::size_t PrintParents(char* buffer, std::size_t size) const override;
  bool Save(CRavSmartBuf& buf) const override;
  bool LoadBody(CRavSmartBuf& buf) override;

  void LinkIntoNetwork(std::uint32_t goal);
  // Finds the partners of a token on the other side and passes the
  // combinations on. `negated`: the combinations are left tokens of an AND NOT
  // that its right side stopped blocking; each passes only when no other
  // right fact still blocks it.
  void Join(const CRavBindingTuple& token, std::uint32_t sourceId, std::uint32_t side, bool negated = false);
  const CRavBindingTuple* GetPendingToken() const { return pending_; }

  CRavTableRef leftParent, rightParent;
  CRavTableRef leftAdaptor, rightAdaptor;
  CRavTableRef leftGenerator;
  CRavNodeEntryRef leftGeneratorEntry;
  std::uint8_t leftGeneratorDistance = 0;
  CRavTableRef rightGenerator;
  CRavNodeEntryRef rightGeneratorEntry;
  std::uint8_t rightGeneratorDistance = 0;

 protected:
  // Whether an AND NOT's right side still holds for a left token.
  virtual bool StillBlocked(const CRavBindingTuple&) { return false; }
  // Hands a finished combination on: through the memory (data-base path) or
  // straight to the successor.
  void Emit(const CRavBindingTuple& merged, bool throughMemory, bool negated);

 private:
  // Join's three ways to the other side's partners.
  void JoinWithMemory(const CRavBindingTuple& token, CRavReteNode& other, const CRavDBase& db,
                      const CRavAdaptor& adaptor, bool negated);
  void JoinThroughGenerator(const CRavBindingTuple& token, CRavReteNode& other, CRavReteNode& generator,
                            std::uint32_t otherSide);
  void JoinWithPredicate(const CRavBindingTuple& token, CRavReteNode& other, const CRavTableRef& adaptorRef,
                         const CRavAdaptor& adaptor, bool negated);

  // Set only while a generator runs for this join: the token that started it,
  // the side the regenerated tokens come from and the nesting depth at which
  // they come. Facts that enter meanwhile (a nested firing's actions, an
  // event the host sends from inside a query) enter one level deeper: their
  // tokens are new tokens, not regenerated ones.
  const CRavBindingTuple* pending_ = nullptr;
  std::uint32_t pendingSide_ = 0;
  std::uint32_t pendingDepth_ = 0;
};

class CRavAndNode : public CRavJoinNode {
 public:
  bool IsValid(CRavBindingTuple& token, const CRavTableRef& adaptor) override;
  void InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable* sourceTable,
                   std::uint32_t side) override;
  std::size_t Print(char* buffer, std::size_t size) const override;
  std::uint8_t NodeType() const override { return NodeAnd; }
};

class CRavAndNotNode : public CRavJoinNode {
 public:
  bool IsValid(CRavBindingTuple& token, const CRavTableRef& adaptor) override;
  void InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable* sourceTable,
                   std::uint32_t side) override;
  void DeleteToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable* sourceTable,
                   std::uint32_t side) override;
  std::size_t Print(char* buffer, std::size_t size) const override;
  std::uint8_t NodeType() const override { return NodeAndNot; }
  // Only the left side's tokens come out of an AND NOT: a join below it that
  // needs them regenerated asks the left side's generator, never the
  // negated side's.
  CRavTableRef GetGenerator() const override { return leftGenerator; }
  CRavNodeEntryRef GetGeneratorEntry() const override { return leftGeneratorEntry; }
  std::uint8_t GetGeneratorDistance() const override { return leftGeneratorDistance; }

 protected:
  bool StillBlocked(const CRavBindingTuple& token) override;
};

class CRavRelConditionNode : public CRavSingleParentNode {
 public:
  bool Evaluate(const CRavBindingTuple& token) const;
  bool IsValid(CRavBindingTuple& token, const CRavTableRef& adaptor) override;
  void InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable* sourceTable,
                   std::uint32_t side) override;
  std::size_t Print(char* buffer, std::size_t size) const override;
  bool Save(CRavSmartBuf& buf) const override;
  bool LoadBody(CRavSmartBuf& buf) override;
  std::uint8_t NodeType() const override { return NodeRelCondition; }

  // Operand setup from the compile driver's values (copied).
  void SetOperands(const CRavParameter* lhs, std::uint32_t op, const CRavParameter* rhs);

  std::uint8_t leftVariable = 255;
  std::uint8_t rightVariable = 255;
  CRavTypedValue leftConstant;
  CRavTypedValue rightConstant;
  std::uint32_t op = 0;

 private:
  void LogFailure(const CRavBindingTuple& token) const;
};

class CRavRuleNode : public CRavSingleParentNode {
 public:
  CRavRuleNode() = default;
  ~CRavRuleNode() override;

  bool IsValid(CRavBindingTuple&, const CRavTableRef&) override { return false; }
  // Fires the rule.
  void InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable* sourceTable,
                   std::uint32_t side) override;
  void DeleteToken(const CRavBindingTuple&, std::uint32_t, CRavElementTable*, std::uint32_t) override {}
  std::size_t Print(char* buffer, std::size_t size) const override;
  void SetLine(std::int32_t value) override { line = value; }
  bool Save(CRavSmartBuf& buf) const override;
  bool LoadBody(CRavSmartBuf& buf) override;
  std::uint8_t NodeType() const override { return NodeRule; }

  std::size_t PrintHeading(char* buffer, std::size_t size) const;
  void Fire(const CRavBindingTuple& token);
  // Points the bound-variable parameters of the actions at the records.
  void BindActionParameters();

  std::int32_t line = -1;
  CRavRuleVariableArray* variables = nullptr;  // owned
  CRavActionList* actions = nullptr;           // owned

 private:
  std::uint32_t firing_ = 0;  // nesting of this rule's own firings
};

class CRavNodeTable : public CRavElementTableOf<CRavReteNode> {
 public:
  CRavTableRef NewDBaseNode(const CRavParameterList* parameters);
  CRavTableRef NewDBaseNodeFromTypes(const CRavTypeList& types);
  CRavTableRef NewEventNode();
  CRavTableRef NewTavQueryNode();
  CRavTableRef NewAndNode(const CRavTableRef& left, const CRavTableRef& leftAdaptor, const CRavTableRef& right,
                          const CRavTableRef& rightAdaptor, std::uint32_t goal);
  CRavTableRef NewAndNotNode(const CRavTableRef& left, const CRavTableRef& leftAdaptor,
                             const CRavTableRef& right, const CRavTableRef& rightAdaptor, std::uint32_t goal);
  CRavTableRef NewRelConditionNode(const CRavTableRef& parent, const CRavTableRef& adaptor,
                                   const CRavParameter* lhs, std::uint32_t op, const CRavParameter* rhs,
                                   std::uint32_t goal);
  CRavTableRef NewRuleNode(const CRavTableRef& parent, const CRavTableRef& adaptor, CRavActionList* actions,
                           std::uint32_t goal);

  // Reads one node record after its type byte; a type outside 1-7 fails.
  bool LoadNode(std::uint8_t type, CRavSmartBuf& buf);
};

// Fact insertions, deletions and rule firings nested inside one another
// (NestingDepth, RavEngine.h). A story that keeps re-firing itself is stopped at kMaxNesting with one log
// line instead of exhausting the stack; the cascade then unwinds without
// entering again until the outermost level has left, so that a story that
// fans out as it re-fires ends as surely as one that only recurses.
inline constexpr std::uint32_t kMaxNesting = 256;
// Enters one level; false at the limit (after logging "what" being skipped)
// and while the cascade unwinds.
bool RavEnterNesting(const char* what);
void RavLeaveNesting();

// Whether a trace switched on by `bits` would reach a log: without an open
// log the network builds no trace text (and asks nothing twice to explain a
// failure).
bool RavLogging(std::uint32_t bits);

// Node list report: "%5d: " + the node's printed form (+ its data base) per
// node.
void RavWriteNodeList();

// The network's story-file sections: u32 count (the table's last id), then
// the record of each id from 1 to count. A node record starts with its type
// byte. The readers stop with false at the first record that leaves
// StoryFileError set (a node type outside 1-7 fails the section).
bool RavWriteReteNodes(CRavSmartBuf& buf);
bool RavReadReteNodes(CRavSmartBuf& buf);
bool RavWriteReteAdaptors(CRavSmartBuf& buf);
bool RavReadReteAdaptors(CRavSmartBuf& buf);
bool RavWriteReteDBases(CRavSmartBuf& buf);
bool RavReadReteDBases(CRavSmartBuf& buf);
