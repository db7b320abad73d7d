#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "app/application_builder.h"
#include "app/context_thread.h"
#include "app/failure.h"
#include "shell/application.h"

namespace zaro {

namespace {

void writeError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

int runMain(const TestHooks& hooks) {
  ApplicationBuilder builder;
  registerServiceGroup(builder, makeDialogGroup());
  registerServiceGroup(builder, makeFsGroup());
  registerServiceGroup(builder, makeShellGroup());

  auto outcome = runContextThread([&hooks] {
    if (hooks.failContext) throw Failure("context creation was told to fail");
    return buildApplicationContext();
  }, hooks.contextStackSize ? hooks.contextStackSize : kContextStackSize);
  switch (outcome.status) {
    case ContextOutcome::Status::ThreadNotStarted:
      throw Failure("unable to create thread with 8MiB stack: " + outcome.error);
    case ContextOutcome::Status::Failed:
      writeError(outcome.error);
      writeError("error: the generated application context failed during creation\n");
      std::_Exit(kFailureExitStatus);
    case ContextOutcome::Status::Built:
      break;
  }

  // One copy per data folder: a second start brings the running window to the front.
  const std::string folder = dataFolderOf(*outcome.context);
  const char* startupId = g_getenv("DESKTOP_STARTUP_ID");
  auto claim = DataFolderClaim::claim(folder, startupId ? startupId : "");
  switch (claim->outcome()) {
    case DataFolderClaim::Outcome::Presented:
      return 0;
    case DataFolderClaim::Outcome::NotAnswered:
      throw Failure("another copy of the program is running on " + folder + " and did not answer");
    case DataFolderClaim::Outcome::Unavailable:
      writeError("warning: " + folder + " cannot be locked; a second copy would not be noticed\n");
      break;
    case DataFolderClaim::Outcome::First:
      break;
  }

  auto build = buildApplication(builder, std::move(*outcome.context), hooks, std::move(claim));
  if (!build.app) throw Failure("error while running application: " + build.error);
  return runEventLoop(*build.app);
}

}  // namespace zaro
