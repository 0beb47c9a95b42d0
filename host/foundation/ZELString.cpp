/*
 * Copies narrow text into an owned string, with null taken as empty, and lends it out
 * NUL-terminated.
 */
#include "ZELString.h"

ZELString::ZELString(const char* text) : text_(text ? text : "") {}
ZELString::ZELString(const ZELString& other) = default;
ZELString& ZELString::operator=(const ZELString& other) = default;
ZELString::~ZELString() = default;

const char* ZELString::ConvertToChar() const { return text_.c_str(); }
