// HashName, symbol-table look-ups and the conversion of an event's argument
// chain (with and without the whole Event frame). Compile throughput is
// measured by the story-language benchmark.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavSymbols.h"

namespace {

// The names are multiples of 7919, so they are distinct. For example, i = 2 gives
// "Character_15838".
std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("Character_" + std::to_string(i * 7919));
  return names;
}

void BM_HashName(benchmark::State& state) {
  // The name is range(0) copies of 'q', so the bytes processed count the characters hashed.
  std::string name(static_cast<std::size_t>(state.range(0)), 'q');
  for (auto _ : state) benchmark::DoNotOptimize(HashName(name.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashName)->Arg(8)->Arg(32)->Arg(128);

void BM_ObjectLookup(benchmark::State& state) {
  // The table is cleared before and after the run, so it holds only the generated names while
  // lookups are timed.
  ObjectTable.Clear();
  auto names = Names(static_cast<int>(state.range(0)));
  for (const auto& n : names) ObjectTable.Insert(CRavObjectTable::MakeKey(n.c_str()), new CRavObjectDef(n.c_str()));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ObjectTable.Find(names[i].c_str()));
    // The index wraps to 0, so every lookup asks for a name that is present, in turn.
    if (++i == names.size()) i = 0;
  }
  ObjectTable.Clear();
}
BENCHMARK(BM_ObjectLookup)->Arg(100)->Arg(10000);

void BM_FunctionLookup(benchmark::State& state) {
  FunctionTable.Clear();
  auto names = Names(static_cast<int>(state.range(0)));
  for (const auto& n : names) {
    auto* def = new CRavFunctionDef;
    // Each signature has two types, 1 and 3, matching the arity 2 in the key and in Find.
    def->signature = new CRavFunctionSignature(n.c_str(), nullptr);
    def->signature->types->Append(1);
    def->signature->types->Append(3);
    FunctionTable.Insert(CRavFunctionTable::MakeKey(n.c_str(), 2), def);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FunctionTable.Find(names[i].c_str(), 2));
    if (++i == names.size()) i = 0;
  }
  FunctionTable.Clear();
}
BENCHMARK(BM_FunctionLookup)->Arg(100)->Arg(10000);

// A chain of n arguments: integers, reals, strings and known objects in turn,
// built as a host builds one (on the heap, freed by deleting its head).
struct Chain {
  // Bob is inserted and bound to handle 0x500, so the type-4 arguments below carry that handle as
  // their value.
  explicit Chain(int n) {
    auto* bob = new CRavObjectDef("Bob");
    bob->type = 4;
    ObjectTable.Insert(CRavObjectTable::MakeKey("Bob"), bob);
    ObjectTable.SetHandle(0x500, bob);
    // The nodes are prepended from i = n-1 down to 0, so head is argument 0. For n = 4 the chain
    // reads types 1, 2, 3, 4.
    for (int i = n - 1; i >= 0; --i) {
      head = new CRavArgumentDesc(0, 0, head);
      CRavArgumentDesc& e = *head;
      switch (i % 4) {
        case 0: e.type = 1; e.value = static_cast<std::uintptr_t>(i); break;
        case 1: e.type = 2; e.value = 0x3fc00000u; break;
        case 2: e.type = 3; e.value = reinterpret_cast<std::uintptr_t>(RavStrDup("some text")); break;
        default: e.type = 4; e.value = 0x500; break;
      }
    }
  }
  ~Chain() {
    delete head;
    // Clearing the table removes Bob, so each benchmark starts with an empty object table.
    ObjectTable.Clear();
  }
  CRavArgumentDesc* head = nullptr;
};

void BM_ArgumentConversion(benchmark::State& state) {
  Chain chain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A list is built from the chain and deleted in every iteration, so both allocation and
    // freeing are timed.
    CRavParameterList* list = CRavParameterList::FromArguments(chain.head);
    benchmark::DoNotOptimize(list);
    delete list;
  }
}
BENCHMARK(BM_ArgumentConversion)->Arg(1)->Arg(4)->Arg(16);

// The whole Event frame for an event that no rule uses, no log open.
void BM_EventWithoutRules(benchmark::State& state) {
  Chain chain(static_cast<int>(state.range(0)));
  FunctionTable.Clear();
  auto* def = new CRavFunctionDef;
  def->signature = new CRavFunctionSignature("Happened", nullptr);
  // The signature's types are copied from the chain, so they agree with the arguments the event
  // receives.
  for (const CRavArgumentDesc* e = chain.head; e; e = e->next) def->signature->types->Append(e->type);
  def->kind = FunctionEvent;
  // The arity in the key is range(0) (1, 4 or 16) narrowed to uint8_t.
  FunctionTable.Insert(CRavFunctionTable::MakeKey("Happened", static_cast<std::uint8_t>(state.range(0))), def);
  // Handle 77 is the one Ravelo.Event is called with below.
  FunctionTable.SetHandle(77, def);
  for (auto _ : state) benchmark::DoNotOptimize(Ravelo.Event(77, chain.head));
  // The function table is cleared here; the chain's destructor runs afterwards, at scope end, and
  // clears the object table.
  FunctionTable.Clear();
}
BENCHMARK(BM_EventWithoutRules)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
