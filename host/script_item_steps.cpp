// The step of a host script that plays proclib's item dialog, which a group
// plot of spectra, the reference spectra of an image and the common Z scale
// of images open: the person selects rows of the list and applies.
#include <memory>
#include <string>
#include <vector>

#include "host/script_steps.h"
#include "vorlan/proclib_select_items.h"

namespace vorlan::host {
namespace {

// item-dialog select all | item-dialog select ROW [ROW ...]: rows counted
// from 1, as the dialog labels them.
struct ItemDialogArgs {
  std::vector<long long> rows;  // from 0; empty: all
};

bool ParseItemDialog(const Words& w, ItemDialogArgs& a, std::string& why) {
  if (!ExpectCount(w, 2, 1 + kSelectItemRows, why)) return false;
  if (w[0] != "select") {
    why = "\"" + w[0] + "\" is not select";
    return false;
  }
  if (w.size() == 2 && w[1] == "all") return true;
  for (std::size_t i = 1; i < w.size(); ++i) {
    long long row = 0;
    if (!ParseWhole(w[i], 1, kSelectItemRows, row, why)) return false;
    a.rows.push_back(row - 1);
  }
  return true;
}

bool ItemDialog(ScriptContext& c, const ItemDialogArgs& a, std::string& why) {
  auto get = c.Bind<decltype(&dl_GetSelectItemCol)>(Flavour::kProc, "dl_GetSelectItemCol", why);
  auto add =
      c.Bind<decltype(&dl_pb_SelectItemCol_Add)>(Flavour::kProc, "dl_pb_SelectItemCol_Add", why);
  auto apply = c.Bind<decltype(&dl_SetSelectItemCol)>(Flavour::kProc, "dl_SetSelectItemCol", why);
  if (!get || !add || !apply) return false;
  // The dialog's record is large and holds texts: it lives on the heap and
  // frees them when it goes.
  auto list = std::make_unique<wint_SelectItemCol>();
  list->allItems = 1;
  if (get(list.get(), 1, 0) != 0) {
    why = "proclib has no current item to list";
    return false;
  }
  const auto listed = static_cast<long long>(list->count);
  std::vector<long long> rows = a.rows;
  if (rows.empty())
    for (long long row = 0; row < listed; ++row) rows.push_back(row);
  for (const long long row : rows) {
    if (row >= listed) {
      why = "the dialog lists " + std::to_string(listed) + " rows";
      return false;
    }
    list->selectionIndex = static_cast<std::int32_t>(row);
    add(list.get());
  }
  apply(list.get());
  return true;
}

}  // namespace

std::vector<ScriptStep> ItemDialogSteps() {
  return {MakeStep<ItemDialogArgs>("item-dialog",
                                   "item-dialog select all | item-dialog select ROW [ROW ...]",
                                   &ParseItemDialog, &ItemDialog)};
}

}  // namespace vorlan::host
