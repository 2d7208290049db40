// The program: no arguments are read; everything it needs is built in.
#include "app/shell/shell.h"

namespace halvex::shell {
const AssetTable& embedded_interface();
}

int main() { return halvex::shell::run(halvex::shell::embedded_interface(), {}); }
