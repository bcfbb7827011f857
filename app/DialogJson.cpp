/*
 * Thin wrappers over jsoncpp that keep its failures inside: ParseObject always yields an object,
 * GetString yields empty text for anything that is not a string, and Write fixes one output form.
 * Text crosses between QString and UTF-8 through Utf8ToWide and WideToUtf8, so an embedded NUL
 * ends a string on both sides.
 */
#include "app/DialogJson.h"

#include <memory>
#include <sstream>

#include "app/Files.h"

namespace DialogJson {

Json::Value ParseObject(const QByteArray& utf8, bool* isObject) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  bool parsed = false;
  // jsoncpp may throw rather than return false, for example on nesting past its limit; the catch
  // turns that into a failed parse.
  try {
    parsed = reader->parse(utf8.constData(), utf8.constData() + utf8.size(), &value, &errors);
  } catch (const std::exception&) {
    parsed = false;
  }
  const bool object = parsed && value.isObject();
  if (isObject)
    *isObject = object;
  return object ? value : Json::Value(Json::objectValue);
}

QString GetString(const Json::Value& object, const char* name) {
  if (!object.isObject())
    return QString();
  // find() looks the name up without adding a member; a null result or a non-string both give
  // empty text.
  const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
  if (!member || !member->isString())
    return QString();
  const std::string& text = member->asString();
  return Utf8ToWide(QByteArray(text.data(), qsizetype(text.size())));
}

QByteArray Write(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  builder["precision"] = 16;
  builder["enableYAMLCompatibility"] = false;
  builder["dropNullPlaceholders"] = false;
  builder["useSpecialFloats"] = false;
  std::string text = Json::writeString(builder, value);
  text.push_back('\n');
  return QByteArray(text.data(), qsizetype(text.size()));
}

Json::Value MakeString(const QString& text) {
  const QByteArray utf8 = WideToUtf8(text);
  return Json::Value(utf8.constData(), utf8.constData() + utf8.size());
}

}  // namespace DialogJson
