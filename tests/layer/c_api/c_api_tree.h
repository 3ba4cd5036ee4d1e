/* A small layer tree built through the layer C API from C (c_api_tree.c),
   for the C++ tests. */
#ifndef TESTS_LAYER_C_API_TREE_H
#define TESTS_LAYER_C_API_TREE_H

#include "helvin/LVBQ.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The layers of the tree: a named root with two sublayers, the first with
   a sublayer of its own. */
typedef struct CTree {
    LVBQLayerRef root, panel, badge, footer;
} CTree;

/* Builds the tree, shows it in the context and flushes; 0 on success. */
int c_tree_attach(CTree* tree, LVBQContextRef context);
/* Changes the panel's opacity and the badge's position, then flushes. */
void c_tree_change(CTree* tree, LVBQContextRef context);
void c_tree_release(CTree* tree);

#ifdef __cplusplus
}
#endif

#endif
