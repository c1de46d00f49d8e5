#pragma once
// Inside view of the page state, for tests: how often the rotated-page header was built.

namespace kestrum::coords {
long rotated_page_builds();
}
