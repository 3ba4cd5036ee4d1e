// x_link_struct: an intrusive circular doubly linked list link. A list head
// is a sentinel link; an unlinked element points at itself.
#pragma once

struct x_link_struct {
  x_link_struct *prev;
  x_link_struct *next;
};
typedef struct x_link_struct x_link;

inline void x_link_init(x_link *link) { link->prev = link->next = link; }
inline bool x_link_is_empty(const x_link *head) { return head->next == head; }
inline bool x_link_is_linked(const x_link *link) { return link->next != link; }

// Inserts link right after position (after the head: at the front).
inline void x_link_insert_after(x_link *position, x_link *link) {
  link->prev = position;
  link->next = position->next;
  position->next->prev = link;
  position->next = link;
}

// Inserts link right before position (before the head: at the back).
inline void x_link_insert_before(x_link *position, x_link *link) {
  link->next = position;
  link->prev = position->prev;
  position->prev->next = link;
  position->prev = link;
}

// Unlinks and leaves the link pointing at itself.
inline void x_link_remove(x_link *link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->prev = link->next = link;
}
