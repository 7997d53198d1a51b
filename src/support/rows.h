/*
** Compile-time checks of constant tables of rows that hold whatever the number of rows: keys
** that are distinct, and rows that a first-match search can reach.
*/
#ifndef CPUDETECT_SUPPORT_ROWS_H
#define CPUDETECT_SUPPORT_ROWS_H

#include <cstddef>

/* True when no two rows of a constant table have the same key (key (row)): then the order of
** the rows cannot matter to a search for the first row of a key. */
template <typename Row, size_t N, typename Key>
constexpr bool rows_keys_distinct(const Row (&rows)[N], Key key) {
  for (size_t i = 0; i < N; i++)
    for (size_t j = i + 1; j < N; j++)
      if (key(rows[i]) == key(rows[j])) return false;
  return true;
}

/* True when a search that takes the first matching row can reach every row: no row is
** covered by an earlier one, covers (earlier, later) being true when everything the later
** row matches the earlier row matches too. */
template <typename Row, size_t N, typename Covers>
constexpr bool rows_all_reachable(const Row (&rows)[N], Covers covers) {
  for (size_t i = 0; i < N; i++)
    for (size_t j = 0; j < i; j++)
      if (covers(rows[j], rows[i])) return false;
  return true;
}

/* True when text begins with prefix; for checks made by the compiler. */
constexpr bool text_begins_with(const char *text, const char *prefix) {
  for (; *prefix; text++, prefix++)
    if (*text != *prefix) return false;
  return true;
}

#endif
