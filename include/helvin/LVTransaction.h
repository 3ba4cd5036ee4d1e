#ifndef HELVIN_LVTRANSACTION_H
#define HELVIN_LVTRANSACTION_H

/* Keys of the values a transaction carries per nesting level. The text of
   each is its name. */

#ifdef __cplusplus
extern "C" {
#endif

extern const char kLVTransactionAnimationDuration[];         /* "animationDuration" */
extern const char kLVTransactionAnimationTimingFunction[];   /* "animationTimingFunction" */
extern const char kLVTransactionCompletionBlock[];           /* "completionBlock" */
extern const char kLVTransactionDisableActions[];            /* "disableActions" */
extern const char kLVTransactionCommitTime[];                /* "commitTime" */
extern const char kLVTransactionAnimationDelegate[];         /* "animationDelegate" */

#ifdef __cplusplus
}
#endif

#endif
