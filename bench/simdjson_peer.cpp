/*
** The simdjson peer of the round-trip table: On-Demand reading of a request's every member and
** a response written from fixed text around the request's id.
*/
#include <charconv>
#include <string_view>

#include <simdjson.h>

#include "harness.h"
#include "simdjson_peer.h"

/* A hand-written dispatcher: simdjson reads every member of the request, and the response is
** written from our response's text around the request's id. */
struct HandWritten {
  simdjson::ondemand::parser parser;
  simdjson::padded_string request;
  std::string head; /* the response up to and including "\"id\" : " */
  std::string tail; /* the response after the id */
  std::string response;
};

namespace {

bool read_value(simdjson::ondemand::value value) {
  simdjson::ondemand::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
  case simdjson::ondemand::json_type::number: {
    int64_t number;
    if (value.get_int64().get(number)) return false;
    bench::keep(number);
    return true;
  }
  case simdjson::ondemand::json_type::string: {
    std::string_view text;
    if (value.get_string().get(text)) return false;
    bench::keep(text.data());
    return true;
  }
  case simdjson::ondemand::json_type::object: {
    simdjson::ondemand::object object;
    if (value.get_object().get(object)) return false;
    for (auto field : object) {
      std::string_view key;
      simdjson::ondemand::value member;
      if (field.unescaped_key().get(key) || field.value().get(member)) return false;
      if (!read_value(member)) return false;
    }
    return true;
  }
  default:
    return false;
  }
}

} // namespace

bool hand_round_trip(HandWritten *hand) {
  simdjson::ondemand::document document;
  if (hand->parser.iterate(hand->request).get(document)) return false;
  simdjson::ondemand::object object;
  if (document.get_object().get(object)) return false;
  int64_t id = 0;
  for (auto field : object) {
    std::string_view key;
    simdjson::ondemand::value member;
    if (field.unescaped_key().get(key) || field.value().get(member)) return false;
    if (key == "id") {
      if (member.get_int64().get(id)) return false;
    } else if (!read_value(member)) {
      return false;
    }
  }
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  hand->response.assign(hand->head);
  hand->response.append(digits, end);
  hand->response.append(hand->tail);
  return true;
}

HandWritten *hand_written_make(const std::string &request, const std::string &head, const std::string &tail) {
  HandWritten *hand = new HandWritten;
  hand->request = simdjson::padded_string(request);
  hand->head = head;
  hand->tail = tail;
  return hand;
}

void hand_written_free(HandWritten *hand) {
  delete hand;
}

const std::string &hand_response(const HandWritten *hand) {
  return hand->response;
}
