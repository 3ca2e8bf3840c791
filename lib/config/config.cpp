/*
 * Converts the settings record to and from JSON and YAML. Encoding YAML quotes texts that would
 * read back as another type; decoding looks up each key on its own, so one bad value does not stop
 * the others. The field list is repeated in to_json, from_json, encodeYaml and decodeYaml, and a
 * new field must join all four to survive each route.
 */
#include "config/config.hpp"

#include <yaml-cpp/yaml.h>

#include <cstdlib>

#include "base/text.hpp"

namespace mireval::config {

void to_json(json::OrderedJson& j, const Config& c) {
  j = json::OrderedJson{
      {"width", c.Width}, {"height", c.Height}, {"theme", c.Theme},         {"modelname", c.ModelName},
      {"gpuup", c.GpuUp}, {"cv", c.Cv},         {"openproxy", c.OpenProxy}, {"concurrency", c.Concurrency}};
}

void from_json(const json::Json& j, Config& c) {
  json::field(j, "width", c.Width);
  json::field(j, "height", c.Height);
  json::field(j, "theme", c.Theme);
  json::field(j, "modelname", c.ModelName);
  json::field(j, "gpuup", c.GpuUp);
  json::field(j, "cv", c.Cv);
  json::field(j, "openproxy", c.OpenProxy);
  json::field(j, "concurrency", c.Concurrency);
}

namespace {

// A text that a YAML reader would take for another type (a bool, null or a number) is quoted, as is "".
bool needsQuotes(const std::string& v) {
  static const char* const words[] = {"true", "false", "yes", "no", "on", "off", "y", "n", "null", "~"};
  std::string lower = text::asciiLower(v);
  for (const char* w : words) {
    if (lower == w) return true;
  }
  if (v.empty()) return true;
  char* end = nullptr;
  std::strtod(v.c_str(), &end);
  // strtod stops at the first character it cannot use, so reaching the end means the whole text is
  // a number: "12" is quoted, "12px" is not.
  return end == v.c_str() + v.size();
}

}  // namespace

std::string encodeYaml(const Config& c) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "width" << YAML::Value << c.Width;
  out << YAML::Key << "height" << YAML::Value << c.Height;
  auto text = [&](const char* key, const std::string& v) {
    out << YAML::Key << key << YAML::Value;
    if (needsQuotes(v)) {
      // DoubleQuoted applies to the next scalar only, so later values keep their plain form.
      out << YAML::DoubleQuoted << v;
    } else {
      out << v;
    }
  };
  text("theme", c.Theme);
  text("modelname", c.ModelName);
  out << YAML::Key << "gpuup" << YAML::Value << c.GpuUp;
  text("cv", c.Cv);
  out << YAML::Key << "openproxy" << YAML::Value << c.OpenProxy;
  out << YAML::Key << "concurrency" << YAML::Value << c.Concurrency;
  out << YAML::EndMap;
  std::string s = out.c_str();
  s += '\n';
  return s;
}

namespace {

template <class T>
void decodeKey(const YAML::Node& root, const char* key, T& out, std::optional<Error>& first) {
  const YAML::Node node = root[key];
  if (!node.IsDefined() || node.IsNull()) return;
  try {
    // A failed conversion throws before the assignment, so the field keeps its value: with "width:
    // abc" and "height: 5", Width is untouched, Height becomes 5 and the width failure is
    // reported.
    out = node.as<T>();
  } catch (const YAML::Exception& e) {
    if (!first) first = errors::format("cannot decode \"{}\" into {}: {}", node.Scalar(), key, e.what());
  }
}

}  // namespace

Status decodeYaml(const std::string& text, Config& out) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::Exception& e) {
    return fail(errors::make(e.what()));
  }
  // An empty file parses to a null node, which counts as success and leaves the record unchanged.
  if (!root.IsDefined() || root.IsNull()) return {};
  if (!root.IsMap()) return fail(errors::make("the settings file is not a map of keys"));
  std::optional<Error> first;
  decodeKey(root, "width", out.Width, first);
  decodeKey(root, "height", out.Height, first);
  decodeKey(root, "theme", out.Theme, first);
  decodeKey(root, "modelname", out.ModelName, first);
  decodeKey(root, "gpuup", out.GpuUp, first);
  decodeKey(root, "cv", out.Cv, first);
  decodeKey(root, "openproxy", out.OpenProxy, first);
  decodeKey(root, "concurrency", out.Concurrency, first);
  if (first) return fail(*first);
  return {};
}

}  // namespace mireval::config
