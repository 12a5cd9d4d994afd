// What the fuzz targets feed their input to, shared with the corpus replay tests: the save
// loading path (every save record of the game and the commit journal read from the bytes)
// and the content loading path (an object tree file). Neither may crash, hang or leak on
// any input; bad input gives log lines and defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ih::fuzz {

// The folder the inputs are written to (made once per process) and the content folder.
void Setup(const std::string& contentRoot);
void LoadSaves(const uint8_t* data, size_t size);
void LoadContent(const uint8_t* data, size_t size);

}  // namespace ih::fuzz
