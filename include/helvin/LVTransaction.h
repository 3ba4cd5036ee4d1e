#ifndef HELVIN_LVTRANSACTION_H
#define HELVIN_LVTRANSACTION_H

#include "helvin/HelvinExport.h"

/* Keys of the values a transaction carries per nesting level. The text of
   each is its name. */

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const char kLVTransactionAnimationDuration[];         /* "animationDuration" */
HELVIN_EXPORT extern const char kLVTransactionAnimationTimingFunction[];   /* "animationTimingFunction" */
HELVIN_EXPORT extern const char kLVTransactionCompletionBlock[];           /* "completionBlock" */
HELVIN_EXPORT extern const char kLVTransactionDisableActions[];            /* "disableActions" */
HELVIN_EXPORT extern const char kLVTransactionCommitTime[];                /* "commitTime" */
HELVIN_EXPORT extern const char kLVTransactionAnimationDelegate[];         /* "animationDelegate" */

#ifdef __cplusplus
}
#endif

#endif
