#pragma once
// Results and options of the comparisons of strings and numbers.

enum MRComparisonResult : long { MROrderedAscending = -1, MROrderedSame = 0, MROrderedDescending = 1 };

enum : unsigned { MRCaseInsensitiveSearch = 1 };
