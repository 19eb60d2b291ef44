#include "inventory_case.h"

namespace bench {

std::vector<const InventoryCase*> AllCases() { return {&CoreInventoryCase(), &KioskInventoryCase()}; }

const InventoryCase* CaseNamed(std::string_view name) {
  for (const InventoryCase* c : AllCases()) {
    if (c->name() == name) return c;
  }
  return nullptr;
}

}  // namespace bench
