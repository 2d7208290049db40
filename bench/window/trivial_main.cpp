// The program's shell and web view with a one-line page in place of the interface: what the
// web view alone costs to start and paint, beside the real program.
#include "app/shell/shell.h"

namespace halvex::shell {
const AssetTable& trivial_page();
}

int main() {
  halvex::shell::RunOptions options;
  options.automation = true;
  return halvex::shell::run(halvex::shell::trivial_page(), std::move(options));
}
