// Installs the preview library's hooks in the test programs of the printer driver's libraries,
// as the deliverable's attach does, so that a test of the handlers, the sheets or the pages that
// reaches the overlays, the profiles or the preview watcher finds them. The panels are not
// registered here: the pages' tests choose between the real panels and the placeholders.
#include <gtest/gtest.h>

#include "prnpreview/register.h"

namespace {

class PreviewServices : public ::testing::Environment {
 public:
  void SetUp() override { RegisterPreviewServices(); }
};

[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new PreviewServices);

}  // namespace
