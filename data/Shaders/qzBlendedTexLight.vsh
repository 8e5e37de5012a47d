// Road strip vertices: the cross-section's curve parameter v (texture coordinate y) picks the
// point t = BezierAdd + v BezierScale of the Bezier curve, the side offset (position x, -100 to
// 100) moves it across the road in the ground plane. CPCount comes from the instance's
// parameters; each control point carries its binomial weight in w.
#define COMPILE_TARGET vs_3_0
#ifndef CPCount
#define CPCount 2
#endif
float4 CP[CPCount];
float BezierScale;
float BezierAdd;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float4 col : COLOR0;
};
float3 Curve(float t) {
    float3 sum = float3(0, 0, 0);
    float s = 1.0 - t;
    for (int i = 0; i < CPCount; ++i) {
        sum += CP[i].xyz * (CP[i].w * pow(max(t, 1e-6), i) * pow(max(s, 1e-6), CPCount - 1 - i));
    }
    return sum;
}
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL, float2 uv0 : TEXCOORD0,
            float2 uv1 : TEXCOORD1) {
    VS_OUT o;
    float t = BezierAdd + uv0.y * BezierScale;
    float3 centre = Curve(t);
    float3 ahead = Curve(min(t + 0.001, 1.0)) - Curve(max(t - 0.001, 0.0));
    float3 side = normalize(cross(float3(0, 1, 0), ahead + float3(1e-6, 0, 0)));
    float3 world = centre + side * pos.x;
    o.pos = mul(float4(world, 1), ViewProj);
    o.uv = float2(uv0.x, t * 8.0);
    o.col = float4(0.85, 0.85, 0.85, 1);
    return o;
}
