#pragma once
// The JSON that the dialogs exchange with the editor page (citation JSON, hyperlink JSON, document
// metadata), read and written safely: text that does not parse, or parses to something other than
// an object, reads as an empty object, and a member is taken only when it has the expected type.
// Nothing here throws, whatever the text holds.
#include <QByteArray>
#include <QString>
#include <json/json.h>

namespace DialogJson {

// The object that `utf8` holds. An empty object when the text does not parse or holds another kind
// of value (a list, a string, null ...); `isObject`, when given, tells which case it was. Nesting
// deeper than the reader's limit counts as text that does not parse.
Json::Value ParseObject(const QByteArray& utf8, bool* isObject = nullptr);

// The member `name` of `object` as text when it is a string; "" when it is absent, of another type,
// or `object` is not an object.
QString GetString(const Json::Value& object, const char* name);

// `value` as one line of UTF-8 JSON followed by a line feed: no white space between tokens, object
// members in ascending order of their names at every level, strings escaped only where JSON needs it
// (non-ASCII characters stay as they are), whole numbers as integers, other numbers with 16
// significant digits.
QByteArray Write(const Json::Value& value);

// A JSON string value of `text`, taken as UTF-8.
Json::Value MakeString(const QString& text);

}  // namespace DialogJson
