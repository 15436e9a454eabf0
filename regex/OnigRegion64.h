#pragma once
// The group region of the callback-subject matcher: the library's region with 64-bit
// positions. Owned by its caller (one per thread, threadOnigRegion() in regex/MatchSubject.h);
// the matcher only resizes, clears and fills it. Arrays and tree nodes are malloc'ed, so that
// every region and node is released by the functions below whoever filled it.

#include <cstdint>

// Capture history node, built only for the groups of a pattern's capture-history set.
struct OnigCaptureTreeNode64 {
    int32_t group;      // -1 at creation
    int64_t beg;        // -1 at creation
    int64_t end;        // -1 at creation
    int32_t allocated;  // slots of childs
    int32_t num_childs;
    OnigCaptureTreeNode64** childs; // grows from 8 slots by doubling
};

struct OnigRegion64 {
    int32_t allocated;  // slots of beg and end
    int32_t num_regs;   // groups in use; group 0 is the whole match
    int64_t* beg;       // start of each group, -1 when it did not take part
    int64_t* end;       // end (exclusive) of each group, -1 likewise
    OnigCaptureTreeNode64* history_root;
};

// Sets num_regs to n, growing both arrays to max(n, 10) slots when they are smaller. Returns 0,
// or ONIGERR_MEMORY with both arrays released and allocated 0.
int32_t onig_region64_resize(OnigRegion64* region, int32_t n);
// Sets every group below num_regs to -1 and releases the capture tree.
void onig_region64_clear(OnigRegion64* region);
// Releases the arrays and the capture tree; the region record itself stays with its owner.
void onig_region64_free_contents(OnigRegion64* region);

// Capture tree: a new node (fields -1, no children) or null; releasing a node's children and
// resetting it; releasing a whole tree; appending a child (0, or ONIGERR_MEMORY).
OnigCaptureTreeNode64* onig_capture_tree64_new();
void onig_capture_tree64_clear(OnigCaptureTreeNode64* node);
void onig_capture_tree64_free(OnigCaptureTreeNode64* node);
int onig_capture_tree64_append(OnigCaptureTreeNode64* parent, OnigCaptureTreeNode64* child);

// Group i of the last match: begin and end, -1 unless 0 <= i < num_regs; length, 0 likewise.
int64_t onigRegionBegin(const OnigRegion64* region, int i);
int64_t onigRegionEnd(const OnigRegion64* region, int i);
int64_t onigRegionLength(const OnigRegion64* region, int i);
