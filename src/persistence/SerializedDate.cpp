/*
 * Reads the stored text back into a date, falling back to the current time when it does not parse.
 */
#include "persistence/SerializedDate.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(SerializedDate) {
    t.Field("sDate", &SerializedDate::sDate);
}

ih::DateTime SerializedDate::Get() const {
    if (auto d = ih::DateTime::Parse(sDate)) return *d;
    ih::Log::Error("cant parse " + sDate);
    return ih::DateTime::Now();
}
