#include "Validation.h"
namespace vemra::validate {
void EditorCheck(CheckContext& c) { c.result.Skip("todo"); }
void FloatEnvCheck(CheckContext& c) { c.result.Skip("todo"); }
}
