// Calls to OpenAI-compatible endpoints, as local servers (whisper servers, llama.cpp, Ollama, vLLM,
// speech servers) and hosted services speak them. One blocking call per function, each bounded by the
// provider's time limit and abortable through the context. The key goes only into the Authorization
// header: no error text, log line or stored value ever holds it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "analysis/film_facts.hpp"
#include "base/context.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "cloud_config.hpp"

namespace mireval::devcloud::openai {

// Why a call got no usable answer. Error codes: "provider-status" (an HTTP answer other than 2xx; the
// message holds the status and the provider's own reason), "provider-timeout", "provider-unreachable",
// "provider-malformed" (a 2xx answer of the wrong shape), "canceled".
struct CallFailure {
  Error error;
  int status{0};                                  // the HTTP status, 0 when none came
  std::optional<std::chrono::seconds> retryAfter;  // from a 429's Retry-After
};

template <class T>
using CallResult = std::expected<T, CallFailure>;

// POST {url}/audio/transcriptions, multipart: file (the audio file), model, response_format
// "verbose_json", timestamp_granularities[] "segment". The segments as cues (blank texts dropped).
CallResult<std::vector<Cue>> transcribe(const HttpProvider& provider, const std::string& audioPath,
                                        const ContextPtr& context = nullptr);

struct ChatMessage {
  std::string role;  // "system", "user", "assistant"
  std::string content;
};

// POST {url}/chat/completions with {"model", "messages", "temperature"} and, when `jsonAnswer`,
// "response_format": {"type": "json_object"}. The first choice's message content.
CallResult<std::string> chat(const HttpProvider& provider, const std::vector<ChatMessage>& messages,
                             bool jsonAnswer, const ContextPtr& context = nullptr);

// POST {url}/audio/speech with {"model", "voice", "input", "response_format": "mp3", "speed"}: the
// audio bytes.
CallResult<std::string> speak(const HttpProvider& provider, const std::string& voice, const std::string& text,
                              double speed, const ContextPtr& context = nullptr);

}  // namespace mireval::devcloud::openai
