// What the program knows about itself: its version, where its shipped data lives, and
// whether it runs inside an authoring environment.
#pragma once

#include <string>

namespace ih::App {

// The program's version as built ("0.1.0").
const char* Version();
// The folder of the program's own shipped data: the content folder. Read-only on devices;
// only authoring tools write there.
std::string ApplicationDataDir();
// True inside an authoring environment; this program never is one.
bool IsEditor();

}  // namespace ih::App
