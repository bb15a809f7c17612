// rbhost: loads the plug-in as the application host does and calls what it registered.
#include <host/plugin.h>
#include <host/test_facilities.h>

#include <cstring>
#include <memory>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "files.h"
#include "help.h"
#include "output.h"
#include "printers.h"
#include "settings.h"

#ifndef RBHOST_VERSION
#define RBHOST_VERSION "0"
#endif

namespace {

int Run(const rbhost::Options &o) {
  if (o.help) {
    rbhost::WriteOut(rbhost::HelpText(o.command));
    return 0;
  }
  if (o.version) {
    rbhost::WriteOut(std::string("rbhost ") + RBHOST_VERSION + " (host version " +
                     rbhost::DoubleText(o.hostVersion.value_or(host::HostVersion())) + ")\n");
    return 0;
  }
  rbhost::InstallWarningHandler();
  std::string error;
  if (!rbhost::ApplySettings(o, &error)) {
    rbhost::Message(error);
    return rbhost::kUsageError;
  }
  if (o.command == "locales") return rbhost::Locales(o);

  host::EnableCallLog(o.trace);
  std::string path = o.plugin.empty() ? host::DefaultPluginPath() : o.plugin;
  if (std::optional<std::string> refusal = rbhost::RefuseUnlessFile("plug-in", path)) {
    rbhost::Message(*refusal);
    // A path the user gave is theirs to mend; the installed one missing is the system's fault.
    return o.plugin.empty() ? rbhost::kRunError : rbhost::kUsageError;
  }
  std::unique_ptr<host::LoadedPlugin> plugin = host::LoadPlugin(path, false, &error);
  rbhost::FlushTrace(o.trace);
  if (!plugin) {
    rbhost::Message(error);
    return rbhost::kRunError;
  }
  int status = 0;
  if (o.command == "list") {
    status = rbhost::List(*plugin, o);
  } else if (o.command == "eval") {
    status = rbhost::Eval(*plugin, o);
  } else {
    status = rbhost::Report(*plugin, o);
  }
  plugin.reset();  // the shared instances end here, their destructors with them
  rbhost::FlushTrace(o.trace);
  return status;
}

}  // namespace

// Before the initialisers of the libraries, which allocate too: an entry of the program's
// pre-initialisation array runs ahead of every one of them, once relocation is done.
__attribute__((section(".preinit_array"),
               used)) void (*const gEndRunsOutOfMemory)() = rbhost::EndRunsOutOfMemoryBeforeMain;

int main(int argc, char **argv) {
  rbhost::EndRunsOutOfMemory();
  std::string error;
  std::optional<rbhost::Options> o = rbhost::ParseArguments(argc, argv, &error);
  if (!o) {
    rbhost::Message(error);
    return rbhost::kUsageError;
  }
  int status = Run(*o);
  // Output that never arrived (a full disk, a closed pipe) is a failure, not a success.
  if (int e = rbhost::OutputError(); e != 0) {
    rbhost::Message(std::string("cannot write the output: ") + std::strerror(e));
    return rbhost::kRunError;
  }
  return status;
}
