#include "Validation.h"
namespace vemra::validate {
void EditorCheck(CheckContext& c) { c.result.Skip("todo"); }
}
