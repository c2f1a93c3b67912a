#include "text_split.h"

#include <gtest/gtest.h>

TEST(TextSplitTest, Placeholder) { EXPECT_EQ(Szamertek("12"), 12); }
