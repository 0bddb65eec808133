/*
 * Builds the 4x4 matrices of the D3DX helpers, each spelled out as sixteen values in row order and
 * stored through Set. Vectors are rows, so a translation lies in the last row and a rotation's
 * rows are the turned axes. The vector helpers serve the look-at matrix, whose axes are derived
 * from one another in order.
 */
#include "d3d9/D3dx9.h"

#include <cmath>

namespace {

D3DXMATRIX* Set(D3DXMATRIX* out, const float (&v)[16])
{
    // Value i goes to row i / 4, column i % 4: value 12 lands in m[3][0], the x translation.
    for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = v[i];
    return out;
}

D3DXVECTOR3 Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 Normalize(const D3DXVECTOR3& a)
{
    float length = std::sqrt(Dot(a, a));
    // A zero vector is returned as it is, since dividing by its length would give NaNs.
    if (length == 0) return a;
    return {a.x / length, a.y / length, a.z / length};
}

} // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    return Set(out, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // The product is gathered in a local, so `out` may be `a` or `b`.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    return Set(out, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    // At a quarter turn (0, 1, 0) becomes (0, 0, 1).
    return Set(out, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return Set(out, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return Set(out, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zaxis = Normalize(Subtract(*at, *eye));
    // The order of the factors gives a left-handed right axis: up (0, 1, 0) and forward (0, 0, 1)
    // give (1, 0, 0).
    D3DXVECTOR3 xaxis = Normalize(Cross(*up, zaxis));
    D3DXVECTOR3 yaxis = Cross(zaxis, xaxis);
    // The axes are columns, so p x M takes p's dot product with each; the last row brings the eye
    // to the origin.
    return Set(out, {xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                     -Dot(xaxis, *eye), -Dot(yaxis, *eye), -Dot(zaxis, *eye), 1});
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar)
{
    float yScale = 1.0f / std::tan(fovY / 2);
    float xScale = yScale / aspect;
    // With near 1 and far 101 this is 1.01: z = 1 gives 0, and z = 101 gives 101, which divided by
    // w = 101 is 1.
    float depth = zFar / (zFar - zNear);
    return Set(out, {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zNear * depth, 0});
}
