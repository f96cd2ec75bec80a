#include "Validation.h"
namespace vemra::validate {
}
namespace vemra::validate {
void FireCheck(CheckContext& c) { c.result.Skip("todo"); }
void FireStatesCheck(CheckContext& c) { c.result.Skip("todo"); }
void FireFieldsCheck(CheckContext& c) { c.result.Skip("todo"); }
void FireOneSetCheck(CheckContext& c) { c.result.Skip("todo"); }
void EditorCheck(CheckContext& c) { c.result.Skip("todo"); }
void NullsCheck(CheckContext& c) { c.result.Skip("todo"); }
void FloatEnvCheck(CheckContext& c) { c.result.Skip("todo"); }
}
