/*
 * Recomputes the selection summary when the controller notifies.
 */
#include "screens/selection/selection_summary.h"

#include "controllers/kestrovane_controller.h"
#include "controllers/selection_rules.h"

void SelectionSummary::refresh() {
  const KestrovaneController* source = controller();
  // With no controller the selection counts as only files.
  _onlyFiles = !source || selection_rules::onlyPlainFiles(source->selectedFiles());
  ++_revision;
  emit changed();
}
