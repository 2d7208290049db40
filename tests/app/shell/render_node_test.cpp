// Whether the page gets GL compositing: only with a GPU render node in the DRI folder.
#include <gtest/gtest.h>

#include "app/shell/render_node.h"
#include "support/temp_dir.h"

namespace halvex::shell {
namespace {

using test::TempDir;

TEST(RenderNode, OnlyARenderNodeCounts) {
  TempDir dir;
  EXPECT_FALSE(has_render_node(dir / "missing"));
  EXPECT_FALSE(has_render_node(dir.path()));
  test::write_file(dir / "card0", 0);  // a display card alone renders nothing off-screen
  test::make_dirs(dir / "by-path");
  EXPECT_FALSE(has_render_node(dir.path()));
  test::write_file(dir / "renderD128", 0);
  EXPECT_TRUE(has_render_node(dir.path()));
}

}  // namespace
}  // namespace halvex::shell
