/* The layer C API used from a C program: the header compiles as C, and a
   tree built and flushed here is checked by the C++ tests. */
#include "tests/layer/c_api/c_api_tree.h"

#include <stddef.h>

/* Builds a small layer tree through the C calls, changes it and gives it up, with the caller's
   CTree carrying the references between the three functions. Attach must come first, because the
   other two work on the fields it fills. Layer changes are made between LVBQLock and LVBQUnlock
   and flushed before the unlock. Attach returns 1 when a layer could not be created and 2 when the
   badge, two levels down, does not report the context. */
int c_tree_attach(CTree* tree, LVBQContextRef context) {
    tree->root = LVBQLayerCreate(kLVBQLayer);
    tree->panel = LVBQLayerCreate(kLVBQLayer);
    tree->badge = LVBQLayerCreate(kLVBQLayer);
    tree->footer = LVBQLayerCreate(kLVBQLayer);
    if (!tree->root || !tree->panel || !tree->badge || !tree->footer) return 1;

    DXRect root_bounds = {{0, 0}, {320, 240}};
    DXRect panel_bounds = {{0, 0}, {200, 100}};
    DXRect badge_bounds = {{0, 0}, {24, 24}};
    DXPoint panel_position = {110, 70};
    DXPoint footer_position = {0, 230};
    BQStringRef name = BQStringCreateWithCString("root", kBQStringEncodingUTF8);

    LVBQLock();
    LVBQLayerSetBounds(tree->root, root_bounds);
    LVBQLayerSetName(tree->root, name);
    LVBQLayerSetBounds(tree->panel, panel_bounds);
    LVBQLayerSetPosition(tree->panel, panel_position);
    LVBQLayerSetBounds(tree->badge, badge_bounds);
    LVBQLayerSetPosition(tree->footer, footer_position);
    LVBQLayerInsertSublayer(tree->root, tree->panel, 0);
    LVBQLayerInsertSublayer(tree->root, tree->footer, 1);
    LVBQLayerInsertSublayer(tree->panel, tree->badge, 0);
    LVBQContextSetLayer(context, tree->root);
    LVBQContextFlush(context);
    LVBQUnlock();
    BQRelease(name);
    return LVBQLayerGetContext(tree->badge) == context ? 0 : 2;
}

void c_tree_change(CTree* tree, LVBQContextRef context) {
    DXPoint badge_position = {5, 6};
    LVBQLock();
    LVBQLayerSetOpacity(tree->panel, 0.25f);
    LVBQLayerSetPosition(tree->badge, badge_position);
    LVBQContextFlush(context);
    LVBQUnlock();
}

void c_tree_release(CTree* tree) {
    /* Holds the addresses of the fields, so the loop can also clear the caller's references. */
    LVBQLayerRef* layers[4] = {&tree->root, &tree->panel, &tree->badge, &tree->footer};
    size_t i;
    for (i = 0; i < 4; ++i) {
        /* Null fields are skipped, so a tree whose attach returned 1 can be released, and a second
           release does nothing. */
        if (*layers[i]) BQRelease(*layers[i]);
        *layers[i] = NULL;
    }
}
