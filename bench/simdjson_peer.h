/*
** The least a JSON-RPC dispatcher could do for one request: simdjson's On-Demand parser reads
** every member, and the response is written from fixed text around the request's id. Built
** for the processor it runs on, so simdjson uses its fastest kernel.
*/
#ifndef CPUDETECT_BENCH_SIMDJSON_PEER_H
#define CPUDETECT_BENCH_SIMDJSON_PEER_H

#include <string>

struct HandWritten;

/* A dispatcher for one request text whose response is head, the request's id, then tail. */
HandWritten *hand_written_make(const std::string &request, const std::string &head, const std::string &tail);
void hand_written_free(HandWritten *hand);

/* One round trip: false when the request does not read as an object with an integer id. */
bool hand_round_trip(HandWritten *hand);

/* The response of the last round trip. */
const std::string &hand_response(const HandWritten *hand);

#endif
