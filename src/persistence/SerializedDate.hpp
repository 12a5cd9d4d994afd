// A date and time kept in a save file as text ("MM/dd/yyyy HH:mm:ss").
#pragma once

#include "platform/reflect/Reflect.hpp"
#include "platform/time/DateTime.hpp"

#include <string>

class SerializedDate {
    IH_RECORD(SerializedDate)

public:
    void Set(const ih::DateTime& date) { sDate = date.ToText(); }
    // The stored date; text that does not read as one logs "cant parse <text>" and gives now.
    ih::DateTime Get() const;
    const std::string& Text() const { return sDate; }

private:
    std::string sDate;
};
