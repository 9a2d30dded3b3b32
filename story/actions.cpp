// Action records and lists: construction, ownership and the list hooks the
// engine's operations use.
#include "RavActions.h"

#include <new>
#include <utility>

#include "RavEngine.h"
#include "RavLists.h"
#include "RavNetworkHooks.h"

// The name is copied, but the argument list is taken over and freed by the destructor.
CRavAction::CRavAction(const char* functionName, CRavParameterList* args)
    : name(RavStrDup(functionName)), arguments(args) {}

CRavAction::CRavAction(std::int32_t id) : goalId(id) {}

CRavAction::~CRavAction() {
  delete[] name;
  delete arguments;  // the list's destructor spares shared variables
}

std::size_t CRavAction::ArgumentCount() const { return arguments ? arguments->Count() : 0; }

void CRavActionList::Clear() {
  for (CRavAction* a : actions_) delete a;
  actions_.clear();
}

// The caller takes ownership of the actions. The list is left empty and deletes none of them.
std::vector<CRavAction*> CRavActionList::Release() {
  std::vector<CRavAction*> out;
  out.swap(actions_);
  return out;
}

// Returns null when allocation fails; the other list helpers accept null.
CRavActionList* RavNewActionList() { return new (std::nothrow) CRavActionList; }

void RavDeleteActionList(CRavActionList* list) { delete list; }

bool RavActionListEmpty(const CRavActionList* list) { return list == nullptr || list->Empty(); }

void RavClearActionList(CRavActionList* list) {
  if (list) list->Clear();
}
