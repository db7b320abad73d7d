#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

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

  auto build = buildApplication(builder, std::move(*outcome.context), hooks);
  if (!build.app) throw Failure("error while running application: " + build.error);
  return runEventLoop(*build.app);
}

}  // namespace zaro
