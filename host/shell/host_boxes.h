#pragma once
// Boxes the host shows on its own behalf, not for the page: a start it refuses and a page
// that keeps ending. The test executable with --test-dialogs FILE answers them from
// FILE.host (one JSON line per box) and records them in FILE.host.shown, apart from the
// page's boxes in FILE.
#include <memory>

#include "app/test_hooks.h"
#include "services/dialog_service.h"

namespace zaro {

std::unique_ptr<DialogService> makeHostDialogService(const TestHooks& hooks, GtkWindow* owner);

// Shows one box before any window exists and waits until it is answered; false when there
// is no display to show it on.
bool showStartupBox(const TestHooks& hooks, const BoxRequest& box);

}  // namespace zaro
