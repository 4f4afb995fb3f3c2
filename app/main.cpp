// The application library's entry point, which the engine calls once it has
// loaded the library.
#include <type_traits>

#include <QStringList>

#include "embedding/engine.h"
#include "kestrovane_app.h"

extern "C" __attribute__((visibility("default"))) int kestrovane_app_main(
    embedding::AppContext* context, int argc, const char* const* argv) {
  if (!context) return 1;
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.append(QString::fromUtf8(argv[i]));
  }
  return KestrovaneApp::start(*context, arguments) ? 0 : 1;
}

static_assert(std::is_same_v<decltype(&kestrovane_app_main), embedding::AppEntryPoint>);
