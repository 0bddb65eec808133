// Rectangle arithmetic.
#include <algorithm>

#include "Internal.h"

using namespace win32;

// ---- Rectangles ----
BOOL SetRect(RECT* r, int l, int t, int rr, int b)
{
    if (!r) return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
BOOL SetRectEmpty(RECT* r)
{
    return SetRect(r, 0, 0, 0, 0);
}
BOOL CopyRect(RECT* d, const RECT* s)
{
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
// A null pointer counts as empty, as does a rectangle with no width or no height, or with its
// edges crossed.
BOOL IsRectEmpty(const RECT* r)
{
    return !r || r->right <= r->left || r->bottom <= r->top;
}
// The right and bottom edges lie outside: a rectangle from 0 to 10 contains x = 9 but not x = 10.
BOOL PtInRect(const RECT* r, POINT p)
{
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(RECT* r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b)
{
    // Built in a local first, so the destination may be one of the sources.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(d);
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b)
{
    if (IsRectEmpty(a)) {
        *d = IsRectEmpty(b) ? RECT{} : *b;
    } else if (IsRectEmpty(b)) {
        *d = *a;
    } else {
        *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(d);
}
// The result must stay one rectangle, so a cut is made just where b spans the full height or width
// of a and reaches one of its edges. Taking (0,0,4,10) from (0,0,10,10) leaves (4,0,10,10); a hole
// in the middle leaves a unchanged.
BOOL SubtractRect(RECT* d, const RECT* a, const RECT* b)
{
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    *d = r;
    return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
int MulDiv(int n, int num, int den)
{
    if (den == 0) return -1;
    long long v = static_cast<long long>(n) * num;
    // Half the divisor, added with the sign of the product, rounds halves away from zero: 7 * 3 /
    // 2 becomes (21 + 1) / 2 = 11, and -7 gives -11.
    long long half = (den > 0 ? den : -den) / 2;
    long long q = (v >= 0) == (den > 0) ? (v + (v >= 0 ? half : -half)) / den : (v + (v >= 0 ? half : -half)) / den;
    return static_cast<int>(q);
}
