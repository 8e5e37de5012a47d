// The performance test's surfaces: placed by "World" and "ViewProj", coloured by which way they
// face (a grey floor, warm and cool walls), with the view depth for the deferred buffers
// (World\TrackFill.psh); the forward style lights them with a fixed sun.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float3 normal : TEXCOORD0;
    float depth : TEXCOORD1;
};
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    float3 n = normalize(mul(float4(normal, 0), World).xyz + float3(0, 0.0001, 0));
    float3 wall = n.x > 0 ? float3(0.75, 0.6, 0.45) : float3(0.5, 0.6, 0.75);
    float3 colour = n.y > 0.5 ? float3(0.35, 0.36, 0.38) : wall;
#ifdef FORWARD
    colour *= 0.4 + 0.6 * saturate(dot(n, normalize(float3(-0.45, 0.8, -0.4))));
#endif
    o.col = float4(colour, 1);
    o.normal = n;
    o.depth = o.pos.w;
    return o;
}
