#pragma once

// Optional members of the Android records' JSON forms: left out when absent,
// and absent when missing or null on reading.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::android_detail {

template <typename T>
void putOptional(nlohmann::json& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

template <typename T>
void getOptional(const nlohmann::json& json, const char* key, std::optional<T>& value) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        value.reset();
    else
        value = it->template get<T>();
}

}  // namespace corvane::android_detail
