// A landscape vertex for the deferred renderer's buffers: placed as qzFastTerrain.vsh places it,
// with its view depth (the clip w of the perspective) beside the map and tile coordinates.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
float3 TerrainScale;
struct VS_OUT {
    float4 pos : POSITION;
    float2 map : TEXCOORD0;
    float2 tile : TEXCOORD1;
    float depth : TEXCOORD2;
};
VS_OUT main(float4 pos : POSITION, float height : TEXCOORD0) {
    VS_OUT o;
    float3 offset = mul(float4(0, 0, 0, 1), World).xyz;
    float2 grid = pos.xz + offset.xz;
    float3 world = float3(grid.x, height - 0.0625, grid.y) * TerrainScale;
    o.pos = mul(float4(world, 1), ViewProj);
    o.map = saturate(grid / 1024.0 + 0.5);
    o.tile = world.xz / 256.0;
    o.depth = o.pos.w;
    return o;
}
