#include "Validation.h"
namespace vemra::validate {
}
