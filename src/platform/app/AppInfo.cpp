/*
 * Supplies the build's version string, the content root as data folder, and a constant non-editor
 * answer.
 */
#include "platform/app/AppInfo.hpp"

#include "platform/assets/Assets.hpp"

#ifndef IH_APP_VERSION
#define IH_APP_VERSION "0.0.0"
#endif

namespace ih::App {

const char* Version() {
    return IH_APP_VERSION;
}

std::string ApplicationDataDir() {
    return Content::Root();
}

bool IsEditor() {
    return false;
}

}  // namespace ih::App
