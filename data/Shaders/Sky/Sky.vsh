// Sky vertices: each is coloured by the direction it lies in from the centre, scaled so that
// its largest component is 1 and mapped from -1..1 to 0..1 (red along X, green along Y, blue
// along Z). The box's corners thus take the eight corners of the colour cube, and every point
// of a side shows the direction it lies in.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 View;
float4x4 Proj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(mul(world, View), Proj);
    float3 p = pos.xyz;
    float largest = max(abs(p.x), max(abs(p.y), abs(p.z)));
    o.col = float4(0.5 + 0.5 * p / largest, 1);
    return o;
}
