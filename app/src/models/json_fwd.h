// The JSON value of the records: an object keeps its keys in insertion order,
// which fixes the order in which every record writes them.
#pragma once

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;
