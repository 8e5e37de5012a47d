// A landscape vertex for the deferred renderer's buffers: placed as qzFastTerrain.vsh places it,
// with its view depth (the clip w of the perspective) beside the map and tile coordinates.
#define COMPILE_TARGET vs_3_0
#include "World\TerrainVertex.vsh"
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float2 map : TEXCOORD0;
    float2 tile : TEXCOORD1;
    float depth : TEXCOORD2;
};
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    float2 grid;
    float3 world = TerrainPoint(pos.xyz, grid);
    o.pos = mul(float4(world, 1), ViewProj);
    o.map = saturate(grid / 1024.0 + 0.5);
    o.tile = world.xz / 256.0;
    o.depth = o.pos.w;
    return o;
}
