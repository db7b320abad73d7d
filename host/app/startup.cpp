/*
 * Takes the process from an empty builder to the end of the event loop. The groups are registered
 * first, then the context is built on its own thread, because its identity decides the data folder
 * that is claimed next. Only the first copy on a folder goes on to build the application; other
 * outcomes of the claim end the run. Failures either return or exit with the failure status, or
 * are thrown to the caller.
 */
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "app/application_builder.h"
#include "app/context_thread.h"
#include "app/failure.h"
#include "common/display_name.h"
#include "shell/application.h"
#include "shell/host_boxes.h"

namespace zaro {

namespace {

void writeError(const std::string& text) {
  // Flushed at once, since the process may leave through _Exit, which need not flush streams.
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// A start that must not run beside another copy: a line on the standard error stream and a
// box that says why (when there is a display to show it on).
int refuseStart(const TestHooks& hooks, const std::string& title, const std::string& line,
                const std::string& message) {
  // The stream gets the line before the box is shown, so the reason is on record even where no box
  // can appear.
  writeError("error: " + line + "\n");
  BoxRequest box;
  box.kind = BoxKind::Error;
  box.title = title;
  box.message = message;
  showStartupBox(hooks, box);
  return kFailureExitStatus;
}

}  // namespace

int runMain(const TestHooks& hooks) {
  // Draws the invoke key, so a failing random source throws before anything else is set up.
  ApplicationBuilder builder;
  registerServiceGroup(builder, makeDialogGroup());
  registerServiceGroup(builder, makeFsGroup());
  registerServiceGroup(builder, makeShellGroup());

  // Capturing hooks by reference works because runContextThread returns only after the thread has
  // ended. A stack size of 0 in the hooks selects the default.
  auto outcome = runContextThread([&hooks] {
    if (hooks.failContext) throw Failure("context creation was told to fail");
    return buildApplicationContext();
  }, hooks.contextStackSize ? hooks.contextStackSize : kContextStackSize);
  switch (outcome.status) {
    case ContextOutcome::Status::ThreadNotStarted:
      // Here the error is the system's reason; in the next case it is the thread's own report,
      // already ending in a newline.
      throw Failure("unable to create thread with 8MiB stack: " + outcome.error);
    case ContextOutcome::Status::Failed:
      writeError(outcome.error);
      writeError("error: the generated application context failed during creation\n");
      // Ends the process without running destructors or exit handlers.
      std::_Exit(kFailureExitStatus);
    case ContextOutcome::Status::Built:
      break;
  }

  // One copy per data folder: a second start brings the running window to the front.
  const std::string folder = dataFolderOf(*outcome.context);
  const char* startupId = g_getenv("DESKTOP_STARTUP_ID");
  // The variable is unset when no launcher passed a startup id, and g_getenv then gives null, so
  // an empty text is handed on instead.
  auto claim = DataFolderClaim::claim(folder, startupId ? startupId : "");
  // A reference into the context, so it must not be used once the context is moved into
  // buildApplication.
  const std::string& title = outcome.context->config.applicationName;
  switch (claim->outcome()) {
    case DataFolderClaim::Outcome::Presented:
      // Handing over to the running copy counts as success: status 0, no box and no message.
      return 0;
    case DataFolderClaim::Outcome::NotAnswered:
      return refuseStart(hooks, title, "another copy of the program is running on " + folder + " and did not answer",
                         "O ZARO Riroza já está aberto com esta pasta de dados, mas não respondeu:\n\n" +
                             displayName(folder) +
                             "\n\nFeche a outra janela do programa (ou encerre-o, se estiver travado) e tente "
                             "abrir de novo.");
    case DataFolderClaim::Outcome::Unreachable:
      return refuseStart(hooks, title,
                         "another copy of the program is running on " + folder + " but cannot be called: " +
                             claim->problem(),
                         "O ZARO Riroza já está aberto com esta pasta de dados, mas não foi possível trazer a "
                         "janela dele para a frente:\n\n" +
                             displayName(folder) +
                             "\n\nUse a janela do programa que já está aberta: ela não pode ser chamada, porque "
                             "\"instance.sock\", nessa pasta, não é o canal do programa. Depois de fechá-la, "
                             "verifique se \"instance.sock\" não é uma pasta ou outro arquivo que tomou o lugar "
                             "do canal.");
    case DataFolderClaim::Outcome::Unusable:
      // Without a usable lock a second copy would go unnoticed, so even a start that might be the
      // only one is refused.
      return refuseStart(hooks, title, folder + ": " + claim->problem() + "; not starting, as a second copy could not be noticed",
                         "O ZARO Riroza não pode ser aberto porque não consegue usar a trava da sua pasta de "
                         "dados:\n\n" +
                             displayName(folder) +
                             "\n\nA trava (o arquivo \"instance.lock\" nessa pasta) impede que duas cópias do "
                             "programa gravem nos mesmos dados ao mesmo tempo. Verifique se a pasta pode ser "
                             "gravada e se \"instance.lock\" é um arquivo comum, e não uma pasta ou um atalho.");
    case DataFolderClaim::Outcome::First:
      // A problem here does not stop the start: this copy holds the folder and only loses the
      // means of being called by later ones.
      if (!claim->problem().empty())
        writeError("warning: " + folder + ": " + claim->problem() +
                   "; later starts cannot call this copy to bring its window to the front\n");
      break;
  }

  // Context and claim move into the build, so neither local may be read below this line.
  auto build = buildApplication(builder, std::move(*outcome.context), hooks, std::move(claim));
  if (!build.app) throw Failure("error while running application: " + build.error);
  // build stays in scope until the loop returns, which keeps the application reachable for the
  // whole run.
  return runEventLoop(*build.app);
}

}  // namespace zaro
