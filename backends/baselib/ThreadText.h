// The calling thread's id in decimal, as the console and closing lines print it.
#pragma once

#include <string>

namespace qimo {

std::string thread_text();

} // namespace qimo
