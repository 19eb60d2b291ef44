#include "common/mongodb/handles.h"

namespace mongodb {

errors::Error ToError(const bson_error_t& error) { return errors::Error(error.message); }

}  // namespace mongodb
